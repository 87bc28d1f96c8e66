/*
 * Carries traffic between the game and the installed host. Requests go straight out through
 * SendToHost, past the consent gate, while replies from any thread wait in a locked inbox until
 * HostSystem hands them over in the main thread's input phase. The inbox and the quit flag belong
 * to the process, not to an engine, so texts can be queued before a host is installed.
 */
#include "engine/platform/host.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/platform/consent_gate.h"
#include "engine/platform/host_messages.h"

namespace eng {
namespace {

struct Posted {
  std::string object;
  std::string operation;
  std::string text;
};

std::mutex inbox_mutex;
std::deque<Posted> inbox;  // guarded by inbox_mutex
std::atomic<bool> quit_requested{false};

// Hands the inbox over at the start of each frame, then lets the host keep its time.
class HostSystem final : public System {
 public:
  explicit HostSystem(Engine& engine) : engine_(engine) {}
  std::unique_ptr<Host> host;

  void Input() override {
    // The swap empties the inbox under the lock and delivery runs without it. An operation may
    // therefore call PostToObject without locking the same mutex twice; what it posts waits for
    // the next frame.
    std::deque<Posted> due;
    {
      std::lock_guard lock(inbox_mutex);
      due.swap(inbox);
    }
    for (Posted& p : due) {
      // The name is resolved at delivery, not when posted, so a text can reach an object created
      // in between.
      Object* target = engine_.Find(p.object);
      if (!target) {
        Log::Warning("host: no object \"{}\" for {}; message dropped", p.object, p.operation);
        continue;
      }
      if (SendMessage(*target, p.operation, p.text) == 0) {
        Log::Warning("host: object \"{}\" has no operation {}; message dropped", p.object, p.operation);
      }
    }
    if (host) host->Frame(engine_.GetClock().RealTime_s());
  }

 private:
  Engine& engine_;
};

}  // namespace

void InstallHost(Engine& engine, std::unique_ptr<Host> host) {
  // An existing system is reused, so a second install swaps the host and does not add another
  // inbox hand-over.
  auto* sys = engine.GetSystem<HostSystem>();
  if (!sys) sys = engine.AddSystem(std::make_unique<HostSystem>(engine));
  sys->host = std::move(host);
}

Host* CurrentHost() {
  Engine* engine = Engine::CurrentOrNull();
  // Null without a current engine or before InstallHost; SendToHost relies on this to drop
  // requests quietly.
  auto* sys = engine ? engine->GetSystem<HostSystem>() : nullptr;
  return sys ? sys->host.get() : nullptr;
}

void SendToHost(int msg_id, const std::optional<std::string>& json) {
  Host* host = CurrentHost();
  if (!host) return;
  // Adverts asked for before consent (the banner and native loops start at once)
  // are expected: a warning, not an error; nothing leaves the device.
  if (!ConsentGate::IsOpen() && !HostMessageTable::Default().AllowedBeforeConsent(msg_id)) {
    Log::Warning("host: request {} held back: the player has not agreed to the privacy policy", msg_id);
    return;
  }
  host->SendKivoMessageToPlatform(msg_id, json);
}

void PostToObject(std::string object_name, std::string operation, std::string text) {
  std::lock_guard lock(inbox_mutex);
  inbox.push_back(Posted{std::move(object_name), std::move(operation), std::move(text)});
}

std::size_t PostedPending() {
  std::lock_guard lock(inbox_mutex);
  return inbox.size();
}

void QuitApplication() {
  // Once the flag is set, further calls log nothing until ResetQuitRequest.
  if (!quit_requested) Log::Info("application: quit");
  quit_requested = true;
}

void ExitQuickGame() {
  Log::Info("quick game: exit");
  QuitApplication();
}

bool QuitRequested() { return quit_requested; }
void ResetQuitRequest() { quit_requested = false; }

}  // namespace eng

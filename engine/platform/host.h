#pragma once
// The host: the application around the game on the device (on Android the
// channel's Java activity). The game talks to it through this interface only;
// the desktop host (desktop_host.h) and, later, the JNI host implement it and
// one of them is installed at start-up.
//
// Requests go out through SendToHost (it applies the consent gate); replies
// come back as text addressed to a named operation of a scene object named by
// the host, through PostToObject, and are handed over on the main thread at
// the start of the next frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace eng {

class Engine;

class Host {
 public:
  virtual ~Host() = default;
  // One numbered request; `strJson` is the request's text, or none (null).
  virtual void SendKivoMessageToPlatform(int iMsgId, const std::optional<std::string>& strJson) = 0;
  // The platform-info document, the text of one JSON object.
  virtual std::string getInfo() = 0;
  // Once per frame on the main thread, in the input phase, after the inbox was
  // handed over; `real_time_s` is the engine's unscaled time. Hosts that
  // answer later (the desktop host) keep their timing here.
  virtual void Frame(double real_time_s) { (void)real_time_s; }
};

// Installs `host` on `engine` (replacing any other), together with the inbox
// hand-over at the start of each frame. Main thread.
void InstallHost(Engine& engine, std::unique_ptr<Host> host);
// The current engine's host; null when the game runs without one.
Host* CurrentHost();

// Sends one request to the current host. While the consent gate is closed
// only ids allowed before consent pass (the message table's "before_consent",
// the privacy-policy request); any other is dropped with an error log.
// Without a host the request is dropped silently. Main thread.
void SendToHost(int msg_id, const std::optional<std::string>& json);

// Any thread. Queues `text` for the one-string operation `operation` of the
// scene object named `object_name` (eng::SendMessage). Every engine frame
// starts by handing over all that was queued before it, oldest first; an
// object that is not found gets a warning and the text is dropped.
void PostToObject(std::string object_name, std::string operation, std::string text);
// Queued texts not yet handed over (tests).
std::size_t PostedPending();

// Ends the application: the frame loop stops after the current frame (any thread).
// The quick-game platform's exit call does the same in this build.
void QuitApplication();
void ExitQuickGame();
bool QuitRequested();
void ResetQuitRequest();  // tests

}  // namespace eng

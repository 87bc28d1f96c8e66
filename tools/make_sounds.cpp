// make_sounds: synthesises the game's five sound clips and writes them, with
// their clip records, into a folder (the shipped ones live in
// assets/resources/Audio/).
//
//   ninja -C build make_sounds && build/bin/make_sounds assets/resources/Audio
//
// Writes <Name>.wav (22050 Hz, 16-bit, mono) and <Name>.json
// ({"type": "AudioClip", "fields": {"file": "Audio/<Name>.wav"}}) for
// Wood, Wall, Puppet, Weapon and Death. Standard library only and
// deterministic: fixed noise seeds, no clock, no input files, so a re-run
// rewrites the same bytes (on the same platform's maths library).
//
// The sounds, each a sum of decaying partials and filtered noise bursts:
//   Wood    0.28 s  a knock on a wooden crate: bright body modes and a click
//   Wall    0.32 s  a heavy, dull thud: a low sine falling in pitch and muffled noise
//   Puppet  0.22 s  a punch on a body: a skin slap, a low thump and cloth noise
//   Weapon  0.60 s  a clang: inharmonic metal partials that ring, over a wooden knock
//   Death   0.75 s  a cry: a falling, wavering voice through "ah"→"oh" formants
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate_hz = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPeak = 0.85;  // normalised peak, about -1.4 dBFS

using Samples = std::vector<double>;

int FramesOf(double length_s) { return static_cast<int>(std::lround(length_s * kRate_hz)); }

// White noise in [-1, 1] from a fixed seed (xorshift32): the same on every run.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483647.5 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// A second-order filter (the usual audio-cookbook biquads).
class Biquad {
 public:
  enum class Kind { LowPass, HighPass, BandPass };
  Biquad(Kind kind, double freq_hz, double q) { Set(kind, freq_hz, q); }
  void Set(Kind kind, double freq_hz, double q) {
    const double w = 2 * kPi * freq_hz / kRate_hz;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
      case Kind::LowPass: b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2; break;
      case Kind::HighPass: b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2; break;
      case Kind::BandPass: b0 = alpha, b1 = 0, b2 = -alpha; break;  // 0 dB peak
    }
    const double a0 = 1 + alpha;
    b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0;
    a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
  }
  double Step(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

 private:
  double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A decaying partial: amplitude × e^(−t/decay_s), its frequency falling from
// freq_hz × (1 + drop) to freq_hz with time constant drop_s.
struct Partial {
  double freq_hz;
  double amplitude;
  double decay_s;
  double drop = 0;
  double drop_s = 0.02;
};

void AddPartials(Samples& out, const std::vector<Partial>& partials) {
  for (const Partial& p : partials) {
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double t = static_cast<double>(i) / kRate_hz;
      const double f = p.freq_hz * (1 + p.drop * std::exp(-t / p.drop_s));
      phase += 2 * kPi * f / kRate_hz;
      out[i] += p.amplitude * std::exp(-t / p.decay_s) * std::sin(phase);
    }
  }
}

// A burst of filtered noise: amplitude × e^(−t/decay_s).
void AddNoise(Samples& out, std::uint32_t seed, Biquad filter, double amplitude, double decay_s) {
  Noise noise(seed);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate_hz;
    out[i] += amplitude * std::exp(-t / decay_s) * filter.Step(noise.Next());
  }
}

// Scales to kPeak, then fades the first 1 ms in and the last 12 ms out (no clicks).
void Finish(Samples& s) {
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::fabs(v));
  if (peak > 0)
    for (double& v : s) v *= kPeak / peak;
  const int in = FramesOf(0.001), out = FramesOf(0.012);
  for (int i = 0; i < in && i < static_cast<int>(s.size()); ++i) s[i] *= static_cast<double>(i) / in;
  for (int i = 0; i < out && i < static_cast<int>(s.size()); ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / out;
}

Samples Wood() {
  Samples s(FramesOf(0.28));
  AddPartials(s, {{190, 1.0, 0.060, 0.08}, {410, 0.55, 0.035, 0.06}, {780, 0.30, 0.020}, {1350, 0.15, 0.012}});
  AddNoise(s, 11, Biquad(Biquad::Kind::BandPass, 1800, 0.9), 1.4, 0.006);
  return s;
}

Samples Wall() {
  Samples s(FramesOf(0.32));
  AddPartials(s, {{82, 1.0, 0.080, 0.7, 0.03}, {190, 0.40, 0.030, 0.2}});
  AddNoise(s, 23, Biquad(Biquad::Kind::LowPass, 380, 0.8), 2.2, 0.030);
  AddNoise(s, 29, Biquad(Biquad::Kind::BandPass, 900, 0.7), 0.5, 0.008);
  Biquad dull(Biquad::Kind::LowPass, 1600, 0.7);
  for (double& v : s) v = dull.Step(v);
  return s;
}

Samples Puppet() {
  Samples s(FramesOf(0.22));
  AddNoise(s, 37, Biquad(Biquad::Kind::HighPass, 2200, 0.7), 0.9, 0.004);   // the slap of the glove
  AddPartials(s, {{92, 1.0, 0.050, 0.6, 0.015}, {160, 0.35, 0.030, 0.3}});  // the body's thump
  AddNoise(s, 41, Biquad(Biquad::Kind::LowPass, 650, 0.9), 1.6, 0.025);     // cloth and flesh
  return s;
}

Samples Weapon() {
  Samples s(FramesOf(0.60));
  // Inharmonic ratios of a struck bar, each with a detuned twin that beats.
  const double base_hz = 620;
  const double ratios[] = {1.0, 2.32, 3.86, 5.21, 6.78};
  const double amplitudes[] = {1.0, 0.7, 0.5, 0.35, 0.2};
  const double decays_s[] = {0.22, 0.15, 0.10, 0.07, 0.05};
  std::vector<Partial> partials;
  for (int i = 0; i < 5; ++i) {
    partials.push_back({base_hz * ratios[i], amplitudes[i], decays_s[i]});
    partials.push_back({base_hz * ratios[i] + 3.0 + i, amplitudes[i] * 0.6, decays_s[i] * 0.9});
  }
  partials.push_back({300, 0.8, 0.030, 0.1});  // the wooden haft's knock
  AddPartials(s, partials);
  AddNoise(s, 53, Biquad(Biquad::Kind::HighPass, 1500, 0.7), 1.2, 0.006);
  return s;
}

Samples Death() {
  const double length_s = 0.75;
  Samples s(FramesOf(length_s));
  Noise breath(67), jitter(71);
  // Formants move from "ah" (800, 1150, 2900 Hz) towards "oh" (500, 850, 2600 Hz).
  Biquad f1(Biquad::Kind::BandPass, 800, 6), f2(Biquad::Kind::BandPass, 1150, 8), f3(Biquad::Kind::BandPass, 2900, 10);
  Biquad hiss(Biquad::Kind::BandPass, 2000, 1.5);
  double phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate_hz;
    const double x = t / length_s;  // 0..1
    if (i % 64 == 0) {
      f1.Set(Biquad::Kind::BandPass, 800 - 300 * x, 6);
      f2.Set(Biquad::Kind::BandPass, 1150 - 300 * x, 8);
      f3.Set(Biquad::Kind::BandPass, 2900 - 300 * x, 10);
    }
    // Pitch: up to 380 Hz in 80 ms, then falling to 150 Hz; a 6 Hz waver.
    const double glide_hz = t < 0.08 ? 330 + 50 * (t / 0.08) : 150 + 230 * std::exp(-(t - 0.08) / 0.25);
    const double f0_hz = glide_hz * (1 + 0.03 * std::sin(2 * kPi * 6 * t) + 0.004 * jitter.Next());
    phase += f0_hz / kRate_hz;
    phase -= std::floor(phase);
    const double saw = 2 * phase - 1;
    const double voice = f1.Step(saw) + 0.6 * f2.Step(saw) + 0.25 * f3.Step(saw);
    const double env = std::min(1.0, t / 0.04) * (x < 0.45 ? 1.0 : std::pow(1 - (x - 0.45) / 0.55, 1.5));
    s[i] = env * (voice + 0.08 * hiss.Step(breath.Next()));
  }
  return s;
}

void PutLE(std::ofstream& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool WriteWav(const std::filesystem::path& path, const Samples& s) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(s.size() * 2);
  out.write("RIFF", 4);
  PutLE(out, 36 + data_bytes, 4);
  out.write("WAVEfmt ", 8);
  PutLE(out, 16, 4);            // fmt chunk size
  PutLE(out, 1, 2);             // PCM
  PutLE(out, 1, 2);             // mono
  PutLE(out, kRate_hz, 4);      // sample rate
  PutLE(out, kRate_hz * 2, 4);  // bytes per second
  PutLE(out, 2, 2);             // bytes per frame
  PutLE(out, 16, 2);            // bits per sample
  out.write("data", 4);
  PutLE(out, data_bytes, 4);
  for (double v : s) {
    const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
    PutLE(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(q)) & 0xffffu, 2);
  }
  return static_cast<bool>(out);
}

bool WriteRecord(const std::filesystem::path& path, const std::string& name) {
  std::ofstream out(path, std::ios::trunc);
  out << "{\"type\": \"AudioClip\", \"fields\": {\"file\": \"Audio/" << name << ".wav\"}}\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sounds OUTPUT_DIR   (the shipped clips: assets/resources/Audio)\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  struct Clip {
    const char* name;
    std::function<Samples()> make;
  };
  const Clip clips[] = {{"Wood", Wood}, {"Wall", Wall}, {"Puppet", Puppet}, {"Weapon", Weapon}, {"Death", Death}};
  for (const Clip& clip : clips) {
    Samples s = clip.make();
    Finish(s);
    const std::filesystem::path wav = dir / (std::string(clip.name) + ".wav");
    if (!WriteWav(wav, s) || !WriteRecord(dir / (std::string(clip.name) + ".json"), clip.name)) {
      std::fprintf(stderr, "make_sounds: cannot write %s\n", wav.string().c_str());
      return 1;
    }
    std::printf("%s  %.3f s\n", wav.string().c_str(), static_cast<double>(s.size()) / kRate_hz);
  }
  return 0;
}

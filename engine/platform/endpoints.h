#pragma once
// The web endpoints the game talks to, by name ("region_lookup",
// "switch_file"), from one data file (assets/platform/endpoints.json):
//
//   { "endpoints": { "region_lookup": "https://.../getIp", ... } }
//
// Every URL is http or https; the shipped ones are https. The app's
// `--endpoint NAME=URL` overrides one (QA points a build at a staging server).
//
// Main thread only; loaded at start-up, read by the game when it sends.
#include <map>
#include <string>
#include <string_view>

namespace eng::Endpoints {

// Reads the file (replacing what was loaded, overrides kept on top).
// Returns false, logging why, when the file is missing or malformed; entries
// that are not http(s) URLs are logged and left out.
bool Load(const std::string& path);
// "NAME=URL": overrides (or adds) one endpoint for the rest of the run.
// Returns false with `why` set when the text is not of that form or the URL
// is not http(s).
bool Override(std::string_view name_equals_url, std::string* why = nullptr);
// The URL of `name`; an error is logged and "" returned when it is unknown.
std::string Url(std::string_view name);
// Every endpoint, overrides applied.
std::map<std::string, std::string> All();
// Forgets the file and the overrides (tests).
void Reset();

// True for an absolute http:// or https:// URL with a host.
bool IsWebUrl(std::string_view url);

}  // namespace eng::Endpoints

#pragma once
// Which build this is, as a replay names it (the digest is made by cmake/digest.cmake).
#include <string>

namespace salvo {

const char* buildVersion();
/// Hex digest of the sources and libraries that decide the simulation.
const char* simulationDigest();
/// "VERSION+DIGEST", the name a replay records and compares.
inline std::string buildName() { return std::string(buildVersion()) + "+" + simulationDigest(); }

}  // namespace salvo

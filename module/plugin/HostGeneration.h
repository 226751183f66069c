// Which host generation this build of the module serves. The module is built
// twice from one source; every difference between the two builds hangs off
// kOlderHost. The build defines VELMORA_OLDER_HOST=1 for the older host.
#pragma once

#if defined(VELMORA_OLDER_HOST) && VELMORA_OLDER_HOST
constexpr bool kOlderHost = true;
#else
constexpr bool kOlderHost = false;
#endif

// The host's DependencyVersion this build accepts: exactly 8000 for the
// current host, 7000-7099 for the older one.
constexpr int kRequiredHostVersion = 8000;
constexpr int kOlderHostVersionLow = 7000;
constexpr int kOlderHostVersionHigh = 7099;

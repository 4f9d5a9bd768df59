// HostArchitecture.h - the executable architecture of this process, the one a plug-in must carry code for.
#pragma once

#include <CoreFoundation/CFBundle.h>

#if defined(__x86_64__)
inline constexpr SInt32 kHostExecutableArchitecture = kCFBundleExecutableArchitectureX86_64;
#elif defined(__i386__)
inline constexpr SInt32 kHostExecutableArchitecture = kCFBundleExecutableArchitectureI386;
#elif defined(__aarch64__)
inline constexpr SInt32 kHostExecutableArchitecture = kCFBundleExecutableArchitectureARM64;
#elif defined(__powerpc64__)
inline constexpr SInt32 kHostExecutableArchitecture = kCFBundleExecutableArchitecturePPC64;
#elif defined(__powerpc__)
inline constexpr SInt32 kHostExecutableArchitecture = kCFBundleExecutableArchitecturePPC;
#else
#error "No bundle architecture constant for this processor"
#endif

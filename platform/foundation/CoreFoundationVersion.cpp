/*
 * Defines the process-wide version number, which starts at the platform's default.
 */
#include "foundation/CoreFoundationVersion.h"

double kCFCoreFoundationVersionNumber = platform::kDefaultCoreFoundationVersion;

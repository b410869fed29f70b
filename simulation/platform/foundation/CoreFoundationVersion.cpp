#include "platform/foundation/CoreFoundationVersion.h"

double kCFCoreFoundationVersionNumber = platform::kDefaultCoreFoundationVersion;

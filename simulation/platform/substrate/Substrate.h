// The code-injection layer's method hook: replaces a class's method and hands back the
// implementation that answered before, so the replacement can call it.
#pragma once

#include "platform/runtime/ObjCClass.h"

// MSHookMessageEx(class, selector, replacement, &original). Does nothing without a class.
void MSHookMessageEx(platform::ObjCClass* cls, std::string_view selector, platform::IMP replacement,
                     platform::IMP* original);

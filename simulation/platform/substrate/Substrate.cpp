#include "platform/substrate/Substrate.h"

void MSHookMessageEx(platform::ObjCClass* cls, std::string_view selector, platform::IMP replacement,
                     platform::IMP* original) {
  if (!cls) return;
  platform::IMP previous = cls->replaceMethod(selector, std::move(replacement), "");
  if (original) *original = std::move(previous);
}

#include "platform/substrate/Substrate.h"

namespace platform {

void MSHookMessageEx(ObjCClass* cls, std::string_view selector, IMP replacement, IMP* original) {
  if (!cls) return;
  IMP previous = cls->replaceMethod(selector, std::move(replacement), "");
  if (original) *original = std::move(previous);
}

}  // namespace platform

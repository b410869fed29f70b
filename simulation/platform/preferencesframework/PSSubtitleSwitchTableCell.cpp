#include "platform/preferencesframework/PSSubtitleSwitchTableCell.h"

#include <utility>

PLATFORM_OBJC_IMPLEMENT(PSSubtitleSwitchTableCell, PSTableCell, [](platform::ObjCClass&) {})

bool PSSubtitleSwitchTableCell::initWithStyle(long, std::string reuse,
                                              std::shared_ptr<PSSpecifier> row) {
  return initWithSubtitle(std::move(reuse), std::move(row));
}

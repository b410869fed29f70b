#include "platform/preferencesframework/PSSubtitleDisclosureTableCell.h"

#include <utility>

PLATFORM_OBJC_IMPLEMENT(PSSubtitleDisclosureTableCell, PSTableCell, [](platform::ObjCClass&) {})

bool PSSubtitleDisclosureTableCell::initWithStyle(long, std::string reuse,
                                                  std::shared_ptr<PSSpecifier> row) {
  return initWithSubtitle(std::move(reuse), std::move(row));
}

#include "platform/host/registry_views.h"

QUORVEN_BEGIN_NAMESPACE

long redirectToView(RegistryViews views, RegRoot root, uint32_t access,
                    PathNames* names) {
  if (views == RegistryViews::None) return kRegSuccess;
  const uint32_t view = access & kKeyWow64Views;
  if (view == kKeyWow64Views) return kRegInvalidParameter;
  const bool view32 = view == kKeyWow64View32 ||
                      (view == 0 && views == RegistryViews::Program32);
  if (view32 && root == RegRoot::LocalMachine && !names->empty() &&
      sameName((*names)[0], u"Software") &&
      !(names->size() > 1 && sameName((*names)[1], u"WOW6432Node"))) {
    names->insert(names->begin() + 1, u"WOW6432Node");
  }
  return kRegSuccess;
}

QUORVEN_END_NAMESPACE

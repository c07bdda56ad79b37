// The effective name of the agent's service.
#include "app/TextUtil.h"
#include "app/mainGUI.h"

std::string TmainForm::ComposedServiceName() const {
  std::string name = TrimmedText(eServiceName);
  return name.empty() ? std::string("OxbrinService") : "OxbrinService_" + name;
}

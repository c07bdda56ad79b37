// The effective name of the agent's service.
#include "app/TextUtil.h"
#include "app/mainGUI.h"
#include "service/ServiceNames.h"

std::string TmainForm::ComposedServiceName() const {
  return ComposeServiceName(TrimmedText(eServiceName));
}

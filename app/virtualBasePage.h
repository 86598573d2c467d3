// The virtual base page of the main window, added to its init steps.
#pragma once

void registerVirtualBasePage();

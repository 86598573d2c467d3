// The measures pages of the main window, added to its init steps.
#pragma once

void registerMeasuresPages();

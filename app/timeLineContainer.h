// The staging page as the program creates it: the time-line container of
// state 112 tied to the case (the scanned model set's setups, the
// models-builder configurations, the work page and the setup tab's stage
// lists) and offered to the setup tab as its time-line page.
#pragma once

class gWinInterface;
class win1;

gWinInterface* makeTimeLineContainer(win1& window);

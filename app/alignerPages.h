// The aligner pages of the main window: the aligner library's designer is
// initialised in the window's step 0 (its three containers become pages of
// the window), its tool bar joins the setup tab in step 23, and its items
// open the pages through the setup panel's checks (alignerPageCommands),
// which hand each page the models of the jaw.
#pragma once

void registerAlignerPages();

#pragma once
// How the main window shares its width between the editing notebook and the views, without wx.

// The editing notebook's width in a client area `available` pixels wide: what its Simulation
// page needs (`pageNeeds`), but at least 40 % and at most half of the width, so that the views
// keep at least half of it. Below 2 x `smallest` pixels both get half.
int LeftNotebookWidth(int available, int pageNeeds, int smallest = 250);

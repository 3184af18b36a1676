/*
 * flview.h: the FLTK view of the window platform. It draws each model
 * window in an FLTK window (menu bar, client surface with its caret,
 * scroll bars), and turns FLTK's events into the model's messages: keys,
 * menu choices, scrolling, resizing, closing, focus, timers and the
 * desktop's clipboard. Nothing of the front end runs inside an FLTK
 * callback: callbacks only post, and the messages are handled when the
 * front end's pump takes them.
 */
#ifndef VORLA_FLVIEW_H
#define VORLA_FLVIEW_H

/* Opens the display and attaches the view; FALSE (after saying why on the
   standard error) when there is no display. */
int OpenFltkView(void);
/* Calls the routine from the pump whenever the descriptor is readable. */
void WatchDescriptor(int fd, void (*ready)(int fd));
/* Stops watching a descriptor. */
void UnwatchDescriptor(int fd);

#endif

#pragma once

class QWebEngineView;
class QWidget;

// A chat-room window as the agent gets it, set up before it is shown: beside
// the console on the console's screen (cascaded after `openBefore` others),
// at the size chat windows had when the last one closed (else the size the
// page asks for), with the console's zoom keys and the server's zoom.
void setUpChatWindow(QWebEngineView *view, int openBefore, const QWidget *console);

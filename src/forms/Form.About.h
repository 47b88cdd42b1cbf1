#pragma once
// TFmAbout: the about box: the program's name and version, links to the
// program's web pages and mail address, and an OK button. Not modal: shown
// above the main window and freed when it closes.
#include "forms/Form.Transparent.h"

class QLabel;

class TFmAbout : public TFmTransparent {
    Q_OBJECT
public:
    explicit TFmAbout(QWidget* AHandle);

    // Shows a new about box above AHandle (the main window when null); it
    // frees itself when closed.
    static TFmAbout* ShowForm(QWidget* AHandle = nullptr);

    // The addresses the link labels open.
    static const char* const HomePage;
    static const char* const HelpPage;
    static const char* const ForumPage;
    static const char* const MailAddress;

    QLabel* imgLogo;
    QLabel* lblName;
    QLabel* lblVersion;
    QLabel* lblHomePage;
    QLabel* lblHelp;
    QLabel* lblForum;
    QLabel* lblMail;
    QPushButton* btnOk;
};

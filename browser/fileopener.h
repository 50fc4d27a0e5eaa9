#pragma once

#include <QString>

// What the download bar's buttons ask of the desktop; tests record it here.
class FileOpener
{
public:
    virtual ~FileOpener() = default;
    // Open the file with the desktop's program for it; false when none could.
    virtual bool openFile(const QString &path) = 0;
    // Show the folder that holds the file, the file selected where the file
    // manager can; false when nothing could be opened.
    virtual bool showInFolder(const QString &path) = 0;
};

// The desktop's handlers: the file through QDesktopServices; its folder
// through the file manager's org.freedesktop.FileManager1 service on the
// session bus where one is there (it selects the file), else the folder
// through QDesktopServices.
class DesktopFileOpener : public FileOpener
{
public:
    bool openFile(const QString &path) override;
    bool showInFolder(const QString &path) override;
};

#pragma once

#include <QLockFile>
#include <QString>

// One running client per user and desktop session. The lock lives in the
// user's runtime folder; a lock left by a crashed client is taken over.
class SingleInstance
{
public:
    SingleInstance();
    bool tryAcquire();
    static QString lockPath();

private:
    QLockFile m_lock;
};

#include "platform/FirstCopy.h"

#include <QCoreApplication>

SingleInstance::Result takeFirstCopy(SingleInstance &instance, int &argc, char **argv)
{
    const SingleInstance::Result guard = instance.acquire();
    if (guard == SingleInstance::Result::AlreadyRunning) {
        QCoreApplication app(argc, argv); // the local socket of the call needs an application object
        instance.callRunning();
    }
    return guard;
}

#include "windows/ClientStart.h"
#include "windows/DialogPrompter.h"

#include "config/ConfigFile.h"
#include "platform/SingleInstance.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // A second copy of the same executable ends at once, showing nothing.
    SingleInstance instance(SingleInstance::nameForExecutable(QString::fromLocal8Bit(argv[0])));
    if (instance.acquire() == SingleInstance::Result::AlreadyRunning)
        return 1;

    QApplication app(argc, argv);
    ClientStart::nameApplication();
    DialogPrompter prompter;
    return ClientStart::run(ConfigFile::clientPath(), prompter);
}

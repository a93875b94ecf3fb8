#include "engine/web/WebAccess.h"

#include "engine/db/Tdm.h"
#include "config/ConfigFile.h"
#include "web/ConnectivityCheck.h"

WebAddresses webAddressesOf(const Tdm &dm)
{
    return WebAddresses::fromSettings(InstallSettings::load(ConfigFile(dm.iniPath())));
}

bool checkWebConnection(const Tdm &dm, QString *why)
{
    const WebAddresses addresses = webAddressesOf(dm);
    const Result<void> reached = checkWebConnection(std::chrono::milliseconds(dm.m_connectivityWaitTimer.interval()),
                                                    addresses.probeAddress, addresses.caFile);
    if (!reached && why)
        *why = reached.failure().reason;
    return reached.ok();
}

#include "engine/web/WebAccess.h"

#include "engine/db/Tdm.h"
#include "config/ConfigFile.h"
#include "web/ConnectivityCheck.h"

WebAddresses webAddressesOf(const Tdm &dm)
{
    return WebAddresses::fromSettings(InstallSettings::load(ConfigFile(dm.iniPath())));
}

Result<void> checkWebConnection(const Tdm &dm)
{
    const WebAddresses addresses = webAddressesOf(dm);
    return checkWebConnection(std::chrono::milliseconds(dm.m_connectivityWaitTimer.interval()), addresses.probeAddress,
                              addresses.caFile);
}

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
    QString why;
    if (checkWebConnection(std::chrono::milliseconds(dm.m_connectivityWaitTimer.interval()), addresses.probeAddress,
                           addresses.caFile, &why))
        return {};
    return Failure::of(Failure::Kind::Unreachable, why);
}

#ifndef ORVANE_DRIVERS_UNIX_IP_UNIX_H
#define ORVANE_DRIVERS_UNIX_IP_UNIX_H

// IP_Unix: host-name lookup through the system resolver (IPv4 only) and the
// IPv4 addresses of the local interfaces.

#include "core/io/ip.h"

class IP_Unix : public IP {
	OV_CLASS(IP_Unix, IP);

	static IP *_create_unix();

protected:
	IP_Address _resolve_hostname(const String &p_hostname) override;

public:
	void get_local_addresses(List<IP_Address> *r_addresses) const override;

	static void make_default();

	IP_Unix() {}
};

#endif // ORVANE_DRIVERS_UNIX_IP_UNIX_H

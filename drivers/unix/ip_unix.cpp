/*
 * Looks up host names and lists local interface addresses, copying each IPv4 address as the four
 * network-order bytes held in the socket structure. make_default installs the factory through
 * which IP objects of this class are made.
 */
#include "drivers/unix/ip_unix.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include "core/os/memory.h"

IP *IP_Unix::_create_unix() {
	return memnew(IP_Unix);
}

void IP_Unix::make_default() {
	IP::_create = _create_unix;
}

IP_Address IP_Unix::_resolve_hostname(const String &p_hostname) {
	// getaddrinfo instead of gethostbyname: the same IPv4 answer, but
	// reentrant, since the lookup runs with no lock held.
	struct addrinfo hints;
	// getaddrinfo requires the unused hint fields to be zero.
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_INET;
	// Without a socket type, the same address may be listed once per type.
	hints.ai_socktype = SOCK_STREAM;

	struct addrinfo *result = nullptr;
	CharString name = p_hostname.utf8();
	int err = ::getaddrinfo(name.get_data(), nullptr, &hints, &result);
	IP_Address ip;
	if (err == 0) {
		for (struct addrinfo *ai = result; ai; ai = ai->ai_next) {
			if (ai->ai_family == AF_INET && ai->ai_addr && ai->ai_addrlen >= sizeof(struct sockaddr_in)) {
				memcpy(&ip.host, &((struct sockaddr_in *)ai->ai_addr)->sin_addr, 4);
				break;
			}
		}
	}
	if (result) {
		::freeaddrinfo(result);
	}
	if (ip.host == 0) {
		PRINT_ERROR("gethostbyname failed!");
	}
	return ip;
}

void IP_Unix::get_local_addresses(List<IP_Address> *r_addresses) const {
	CHECK_NULL(r_addresses);
	struct ifaddrs *ifAddrStruct = nullptr;
	if (::getifaddrs(&ifAddrStruct) != 0) {
		return;
	}
	for (struct ifaddrs *ifa = ifAddrStruct; ifa; ifa = ifa->ifa_next) {
		// An interface without an address has a null ifa_addr, so that test must come first.
		// Loopback is not filtered out.
		if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET) {
			continue;
		}
		IP_Address ip;
		memcpy(&ip.host, &((struct sockaddr_in *)ifa->ifa_addr)->sin_addr, 4);
		r_addresses->push_back(ip);
	}
	freeifaddrs(ifAddrStruct);
}

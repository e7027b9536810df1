#include "platform/loopback_port.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <system_error>

namespace vorlenta::platform {

int find_free_loopback_port() {
    WSADATA data{};
    if (const int code = WSAStartup(MAKEWORD(2, 2), &data); code != 0)
        throw std::system_error(code, std::system_category(), "cannot start Windows sockets");
    struct Cleanup {
        ~Cleanup() { WSACleanup(); }
    } cleanup;
    const SOCKET socket_handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_handle == INVALID_SOCKET)
        throw std::system_error(WSAGetLastError(), std::system_category(), "cannot create a loopback socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (::bind(socket_handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int code = WSAGetLastError();
        closesocket(socket_handle);
        throw std::system_error(code, std::system_category(), "cannot bind a loopback socket");
    }
    closesocket(socket_handle);
    return ntohs(address.sin_port);
}

}  // namespace vorlenta::platform

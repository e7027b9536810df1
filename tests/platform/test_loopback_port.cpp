// A free loopback port: one the system hands out, released again so that another socket can bind it.

#include "platform/loopback_port.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vorlenta::platform {
namespace {

TEST(LoopbackPort, TheFreePortCanBeBoundAgain) {
#ifdef _WIN32
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
#endif
    for (int round = 0; round < 3; ++round) {
        const int port = find_free_loopback_port();
        EXPECT_GT(port, 0);
        EXPECT_LE(port, 65535);
        const auto socket_handle = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<unsigned short>(port));
        EXPECT_EQ(::bind(socket_handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << port;
#ifdef _WIN32
        closesocket(socket_handle);
#else
        ::close(socket_handle);
#endif
    }
#ifdef _WIN32
    WSACleanup();
#endif
}

}  // namespace
}  // namespace vorlenta::platform

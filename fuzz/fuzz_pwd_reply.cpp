// The answer to PWD: the quoted folder name.
#include "FuzzSupport.h"
#include "platform/FtpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    (void)yarvo::parsePwdReply(yarvo::fuzz::latin1(data, size));
    (void)yarvo::parsePwdReply(QString::fromUtf8(yarvo::fuzz::bytes(data, size)));
    return 0;
}

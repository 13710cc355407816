#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stampwell/backends/IKeyOperator.h"
#include "stampwell/backends/KeyKinds.h"
#include "stampwell/backends/RouteContext.h"
#include "stampwell/backends/pkcs11/Pkcs11Module.h"
#include "stampwell/backends/pkcs11/Pkcs11Session.h"
#include "stampwell/backends/pkcs11/SealObjectTemplates.h"

namespace stampwell {

// The PKCS#11 main route's state, shared by KeyKinds 1, 4, 5 and 6 and by the
// token queries of every kind: the library (kept whatever kind loaded it), its
// function list, the slot list and the session.
class Pkcs11MainConnection {
public:
    explicit Pkcs11MainConnection(const RouteContext& context) : context_(context) {}
    ~Pkcs11MainConnection();
    Pkcs11MainConnection(const Pkcs11MainConnection&) = delete;
    Pkcs11MainConnection& operator=(const Pkcs11MainConnection&) = delete;

    Status loadLibrary(const KeyKindInfo& kind);
    Status unloadLibrary();
    Status open(const KeyKindInfo& kind);
    Status login(const char* password);
    Status close();
    KeyRead readData(const KeyKindInfo& kind);
    Status writeData(const KeyKindInfo& kind, std::span<const std::uint8_t> container);
    Status deleteAll();
    Expected<int> getFreeSize();
    std::optional<std::string> slotDescription(const KeyKindInfo& kind);
    std::optional<std::string> tokenModel(const KeyKindInfo& kind);
    std::optional<std::string> tokenSerialNumber(const KeyKindInfo& kind);
    Expected<int> countDataObjects(const KeyKindInfo& kind);
    // The library and the serial number of the token in use.
    std::string identity() const;

private:
    Status bind();
    const platform::Diagnostics& diagnostics() const { return context_.diagnostics(); }
    CK_SESSION_HANDLE session() const { return session_.handle(); }
    // Finalises the library; every session ends with it.
    void unbind();
    // Token information of the first slot holding a token, listed afresh.
    std::optional<CK_TOKEN_INFO> firstTokenInfo(const KeyKindInfo& kind);
    // This system's objects among every data object; 1 or the search's failure code.
    Status findOwnObjects(TokenFlagSize tokenFlag, std::vector<CK_OBJECT_HANDLE>& own);
    // One of our objects and the generation of the container it holds.
    struct OwnContainer {
        CK_OBJECT_HANDLE object;
        std::uint64_t generation;
    };
    // The objects with their generations, oldest first; nothing when the
    // token would not give one.
    std::optional<std::vector<OwnContainer>> withGenerations(
        const std::vector<CK_OBJECT_HANDLE>& own) const;
    // The new container object; 1, 1030 or 1031.
    Status createContainerObject(const KeyKindInfo& kind, const ContainerAttributes& content,
                                 CK_OBJECT_HANDLE& object);
    // False when the token keeps the object; the failure is printed.
    bool destroyObject(CK_OBJECT_HANDLE object);
    void destroyObjects(const std::vector<CK_OBJECT_HANDLE>& objects);
    // What destroying the containers a newer one replaces left on the token.
    struct Replacement {
        bool destroyedAny = false;
        std::vector<std::uint64_t> left;  // generations of those that may hold seals
    };
    Replacement replaceEarlier(const std::vector<OwnContainer>& earlier);
    // Destroys what a write added, leaving the earlier objects.
    void takeBack(TokenFlagSize tokenFlag, const std::vector<OwnContainer>& earlier,
                  CK_OBJECT_HANDLE created);

    const RouteContext& context_;
    Pkcs11Module module_;
    std::vector<CK_SLOT_ID> slots_;
    std::vector<char> label_;
    Pkcs11Session session_;
};

// The main route as one KeyKind sees it (1, 4, 5 or 6): its own module list
// and token flag over the shared connection.
class Pkcs11MainRoute final : public IKeyOperator {
public:
    Pkcs11MainRoute(Pkcs11MainConnection& connection, const KeyKindInfo& kind)
        : connection_(connection), kind_(kind) {}

    Status open() override { return connection_.open(kind_); }
    Status login(const char* password) override { return connection_.login(password); }
    Status close() override { return connection_.close(); }
    Status deleteData() override { return connection_.deleteAll(); }
    KeyRead readData() override { return connection_.readData(kind_); }
    Status writeData(std::span<const std::uint8_t> container) override {
        return connection_.writeData(kind_, container);
    }
    Expected<int> getFreeSize() override { return connection_.getFreeSize(); }
    Status loadLibrary() override { return connection_.loadLibrary(kind_); }
    Status unloadLibrary() override { return connection_.unloadLibrary(); }
    std::string identity() const override { return connection_.identity(); }

private:
    Pkcs11MainConnection& connection_;
    const KeyKindInfo& kind_;
};

}  // namespace stampwell

// Credential store on Linux: the desktop's Secret Service through libsecret. Attributes
// `service` and `account` so that `secret-tool lookup service zefra-voip account auth-token`
// finds the token. The secret goes both ways with its length, so a token holding U+0000 comes
// back whole.
#include <libsecret/secret.h>

#include <cstddef>
#include <string_view>

#include "credentials/credential_store.h"

namespace zefra::credentials {
namespace {

const SecretSchema* token_schema() {
    static const SecretSchema schema = {
        "zud.izavadeza.voz.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Valid UTF-8 text, where U+0000 counts as a character (GLib's check stops at it).
bool valid_text(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t nul = bytes.find('\0');
        const std::string_view part = bytes.substr(0, nul);
        if (!g_utf8_validate(part.data(), static_cast<gssize>(part.size()), nullptr)) return false;
        if (nul == std::string_view::npos) break;
        bytes.remove_prefix(nul + 1);
    }
    return true;
}

StoreFailure take_error(GError* error, const char* fallback) {
    StoreFailure f{error && error->message ? error->message : fallback};
    if (error) g_error_free(error);
    return f;
}

class SecretServiceEntry final : public CredentialEntry {
public:
    SecretServiceEntry(std::string service, std::string account)
        : service_(std::move(service)), account_(std::move(account)) {}

    StoreResult<std::optional<std::string>> get_secret() override {
        GError* error = nullptr;
        SecretValue* secret = secret_password_lookup_binary_sync(token_schema(), nullptr, &error, "service",
                                                                 service_.c_str(), "account", account_.c_str(),
                                                                 nullptr);
        if (error) {
            if (secret) secret_value_unref(secret);
            return take_error(error, "lookup failed");
        }
        if (!secret) return std::optional<std::string>{};
        gsize length = 0;
        const gchar* bytes = secret_value_get(secret, &length);
        std::optional<std::string> value;
        if (valid_text({bytes, length})) value = std::string(bytes, length);
        secret_value_unref(secret);
        if (!value) return StoreFailure{"stored secret is not valid text"};
        return value;
    }

    StoreResult<Nothing> set_secret(const std::string& secret) override {
        GError* error = nullptr;
        std::string label = "Zefra DoZA sign-in token (" + account_ + "." + service_ + ")";
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        gboolean ok = secret_password_store_binary_sync(token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                        value, nullptr, &error, "service", service_.c_str(),
                                                        "account", account_.c_str(), nullptr);
        secret_value_unref(value);
        if (!ok || error) return take_error(error, "store failed");
        return Nothing{};
    }

    StoreResult<Nothing> delete_secret() override {
        GError* error = nullptr;
        secret_password_clear_sync(token_schema(), nullptr, &error, "service", service_.c_str(), "account",
                                   account_.c_str(), nullptr);
        if (error) return take_error(error, "delete failed");
        return Nothing{};
    }

private:
    std::string service_;
    std::string account_;
};

}  // namespace

EntryOpener platform_store() {
    return [](const std::string& service, const std::string& account) -> StoreResult<std::unique_ptr<CredentialEntry>> {
        if (service.empty() || account.empty()) return StoreFailure{"service and account must not be empty"};
        return std::unique_ptr<CredentialEntry>(std::make_unique<SecretServiceEntry>(service, account));
    };
}

}  // namespace zefra::credentials

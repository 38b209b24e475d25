// Credential store on Linux: the desktop's Secret Service through libsecret. Attributes
// `service` and `account` so that `secret-tool lookup service zefra-voip account auth-token`
// finds the token.
#include <libsecret/secret.h>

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
        gchar* secret = secret_password_lookup_sync(token_schema(), nullptr, &error, "service", service_.c_str(),
                                                    "account", account_.c_str(), nullptr);
        if (error) return take_error(error, "lookup failed");
        if (!secret) return std::optional<std::string>{};
        bool valid = g_utf8_validate(secret, -1, nullptr);
        std::optional<std::string> value;
        if (valid) value = std::string(secret);
        secret_password_free(secret);
        if (!valid) return StoreFailure{"stored secret is not valid text"};
        return value;
    }

    StoreResult<Nothing> set_secret(const std::string& secret) override {
        GError* error = nullptr;
        std::string label = "Zefra DoZA sign-in token (" + account_ + "." + service_ + ")";
        gboolean ok = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 secret.c_str(), nullptr, &error, "service", service_.c_str(),
                                                 "account", account_.c_str(), nullptr);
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

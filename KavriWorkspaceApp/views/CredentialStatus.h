#pragma once

// What the owner of a credential knows about it.
enum class CredentialStatus {
    unchecked,
    working,  // the outside service accepted it
    failed,   // the outside service rejected it
};

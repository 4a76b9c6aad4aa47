// Puts a test CA into the machine's Root store of the prefix, and takes it
// out again, as an administrator's tool would: CertOpenStore on the system
// store "Root" of the local machine, CertAddEncodedCertificateToStore.
//
//   root_store.exe add CERT.der      every certificate of CERT's subject
//                                    goes first, then CERT is added
//   root_store.exe remove CERT.der   every certificate of CERT's subject
//                                    goes
//   root_store.exe has CERT.der      exit status 0 when CERT itself is there
//
// Run "has" after "add" in a process of its own: only a new process sees
// what the store wrote back.
// A prefix outlives a run while each run makes a CA of its own: the
// subject, not the certificate, names what an earlier run left. Exit
// status: 0 on success, 1 on failure (with a line on stdout), 2 for usage.
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

namespace {

bool readFile(const char* path, std::vector<BYTE>* data) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  BYTE block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) {
    data->insert(data->end(), block, block + got);
  }
  bool ok = !ferror(file);
  fclose(file);
  return ok && !data->empty();
}

// Where the machine's Root store keeps each certificate: a key named by its
// SHA-1 thumbprint in hexadecimal.
const char kRootCertificates[] =
    "Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";

// The registry keys of every certificate in store whose subject is subject.
std::vector<std::string> keysOfSubject(HCERTSTORE store,
                                       const CERT_NAME_BLOB* subject) {
  std::vector<std::string> keys;
  PCCERT_CONTEXT found = nullptr;
  while ((found = CertFindCertificateInStore(
              store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
              CERT_FIND_SUBJECT_NAME, subject, found)) != nullptr) {
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(found, CERT_SHA1_HASH_PROP_ID, hash,
                                           &size) ||
        size != sizeof hash) {
      continue;
    }
    std::string key = kRootCertificates;
    for (BYTE b : hash) {
      char hex[3];
      snprintf(hex, sizeof hex, "%02X", b);
      key += hex;
    }
    keys.push_back(key);
  }
  return keys;
}

HCERTSTORE openRoot() {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0,
                       CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
}

// Removes every certificate of subject from the machine's Root store; how
// many, or -1 when one cannot be removed. Under Wine 8 a store that deleted
// a certificate writes nothing back when it closes, neither the deletion
// nor what was added after it: the keys go through the registry instead,
// while no store is open.
int removeSubject(const CERT_NAME_BLOB* subject) {
  HCERTSTORE store = openRoot();
  if (!store) return -1;
  std::vector<std::string> keys = keysOfSubject(store, subject);
  CertCloseStore(store, 0);
  for (const std::string& key : keys) {
    LONG result = RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    if (result != ERROR_SUCCESS) {
      SetLastError(result);
      return -1;
    }
  }
  return static_cast<int>(keys.size());
}

bool holds(HCERTSTORE store, PCCERT_CONTEXT certificate) {
  PCCERT_CONTEXT found = CertFindCertificateInStore(
      store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_EXISTING,
      certificate, nullptr);
  if (!found) return false;
  CertFreeCertificateContext(found);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "add") != 0 &&
                    strcmp(argv[1], "remove") != 0 &&
                    strcmp(argv[1], "has") != 0)) {
    fprintf(stderr, "usage: root_store add|remove|has CERT.der\n");
    return 2;
  }
  const char* command = argv[1];
  std::vector<BYTE> der;
  if (!readFile(argv[2], &der)) {
    printf("error=cannot read %s\n", argv[2]);
    return 1;
  }
  PCCERT_CONTEXT certificate = CertCreateCertificateContext(
      X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (!certificate) {
    printf("error=no DER certificate in %s (%lu)\n", argv[2], GetLastError());
    return 1;
  }
  int status = 0;
  if (strcmp(command, "has") != 0) {
    int removed = removeSubject(&certificate->pCertInfo->Subject);
    printf("removed=%d\n", removed);
    if (removed < 0) {
      printf("error=cannot remove (%lu)\n", GetLastError());
      CertFreeCertificateContext(certificate);
      return 1;
    }
  }
  HCERTSTORE store = openRoot();
  if (!store) {
    printf("error=cannot open the machine's Root store (%lu)\n",
           GetLastError());
    CertFreeCertificateContext(certificate);
    return 1;
  }
  if (strcmp(command, "has") == 0) {
    status = holds(store, certificate) ? 0 : 1;
    printf("present=%s\n", status == 0 ? "yes" : "no");
  } else if (strcmp(command, "add") == 0) {
    if (CertAddEncodedCertificateToStore(
            store, X509_ASN_ENCODING, der.data(),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
            nullptr)) {
      printf("added=yes\n");
    } else {
      printf("error=not added (%lu)\n", GetLastError());
      status = 1;
    }
  }
  CertCloseStore(store, 0);
  CertFreeCertificateContext(certificate);
  return status;
}

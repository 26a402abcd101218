#!/usr/bin/env bash
# Remakes kavo's development trust material: development, not for production.
#
#   scripts/make-dev-trust.sh [engine|packages]   (both when none is named)
#
# engine: the engine-file check's keys and lists
#   resources/keys-dev/     the folder the embedded bundle "sign" is built from
#                           by default (CMake cache path KAVO_KEYS_DIR):
#                           NEWVANTOR5.pem  SubjectPublicKeyInfo key of pair 1,
#                                           then a certificate request of it
#                           VANTOR5.rsa     PKCS #1 key of pair 2
#                           mirel740.sha512 ... mirel753.sha512
#                                           the digests of the engine trees below
#   tests/fixtures/keys-dev/ the private halves (and a stranger's pair that
#                           nothing trusts); only tests sign with them
#   tests/fixtures/engine/  small engine trees: branded-74x (named by the lists
#                           of 740, 741 and 742), branded-75x (750 to 753) and
#                           unbranded (for the signed lists made at test time)
#
# packages: the package-signing keys and the components they vouch for
#   resources/keys-dev/     <ID>.pub (four GPG keys, rsa3072), knownkeys (their
#                           IDs and stamps in the order of checking) and
#                           fennicUnsignedComponents.sha512 (the digests of the
#                           components below that are trusted unsigned, and of
#                           names that no fixture carries)
#   tests/fixtures/keys-dev/gpg/
#                           the secret halves, and a stranger's GPG pair
#   tests/fixtures/components/
#                           small RPM, KZEXE and ZIP packages: one RPM signed
#                           by each known key, one by the stranger, one
#                           unsigned (rpmbuild output differs from run to run,
#                           so the list can only name these committed files)
#
# A production build points KAVO_KEYS_DIR at the maker's folder, which holds
# the same names. Every run makes new keys: rerun the tests afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

keys=resources/keys-dev
private=tests/fixtures/keys-dev
engines=tests/fixtures/engine
components=tests/fixtures/components
notice="development, not for production"
what=${1:-all}
case $what in all|engine|packages) ;; *) echo "usage: $0 [engine|packages]" >&2; exit 2 ;; esac
mkdir -p "$keys" "$private"

new_key() { # new_key FILE BITS
  openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:$2" -out "$1" 2>/dev/null
}

make_engine_material() {
  rm -rf "$engines" "$keys"/NEWVANTOR5.pem "$keys"/VANTOR5.rsa "$keys"/mirel7*.sha512 \
    "$private"/*.key "$private"/STRANGER.pem "$private"/STRANGER.rsa
  mkdir -p "$engines"

  new_key "$private/NEWVANTOR5.key" 4096
  openssl pkey -in "$private/NEWVANTOR5.key" -pubout -out "$keys/NEWVANTOR5.pem"
  openssl req -new -sha512 -key "$private/NEWVANTOR5.key" \
    -subj "/O=kavo development/OU=$notice/CN=kavo development engine list key NEWVANTOR5" \
    >>"$keys/NEWVANTOR5.pem"

  new_key "$private/VANTOR5.key" 4096
  {
    # Text before the PEM block is ignored by every PEM reader.
    echo "kavo development engine list key VANTOR5: $notice"
    openssl rsa -in "$private/VANTOR5.key" -RSAPublicKey_out 2>/dev/null
  } >"$keys/VANTOR5.rsa"

  new_key "$private/STRANGER.key" 2048
  openssl pkey -in "$private/STRANGER.key" -pubout -out "$private/STRANGER.pem"
  openssl rsa -in "$private/STRANGER.key" -RSAPublicKey_out -out "$private/STRANGER.rsa" 2>/dev/null

  local branded unbranded
  branded="gatherlogs.sh x64/brisel x64/zorbmirel_bin_x64 x64/zorbmirel_service_x64 x64/zorbmirel_drop_table_x64 x64/libbrisel64.so x64/zorbmirel_migration_x64"
  unbranded="gatherlogs.sh x64/brisel x64/mirel_bin_x64 x64/mirel_service_x64 x64/mirel_drop_table_x64 x64/libbrisel64.so x64/mirel_migration_x64"

  make_tree() { # make_tree NAME BUILD FILES...
    local tree="$engines/$1" build=$2
    shift 2
    mkdir -p "$tree/x64"
    for file in "$@"; do
      printf 'kavo development engine, build %s: %s (%s)\n' "$build" "$file" "$notice" >"$tree/$file"
    done
    chmod 755 "$tree/gatherlogs.sh"
  }

  # shellcheck disable=SC2086
  make_tree branded-74x 742 $branded
  # shellcheck disable=SC2086
  make_tree branded-75x 750 $branded
  # shellcheck disable=SC2086
  make_tree unbranded 800 $unbranded

  local version tree
  for version in 740 741 742 750 751 752 753; do
    case $version in 74?) tree=branded-74x ;; *) tree=branded-75x ;; esac
    # shellcheck disable=SC2086
    (cd "$engines/$tree" && sha512sum $branded) >"$keys/mirel$version.sha512"
  done
}

make_package_material() {
  local work
  work=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  export GNUPGHOME=$work/gnupg
  mkdir -m 700 "$GNUPGHOME"
  rm -rf "$private/gpg" "$components" "$keys"/*.pub "$keys/knownkeys" "$keys/fennicUnsignedComponents.sha512"
  mkdir -p "$private/gpg" "$components"

  new_gpg_key() { # new_gpg_key USER-ID: prints the new key's 16-digit ID
    gpg --batch --pinentry-mode loopback --passphrase '' --quick-gen-key "$1" rsa3072 sign never 2>/dev/null
    gpg --batch --with-colons --list-keys "=$1" | awk -F: '/^pub/ { print $5; exit }'
  }
  export_gpg_key() { # export_gpg_key ID PUBLIC-FILE SECRET-FILE
    gpg --batch --armor --export "$1" >"$2"
    gpg --batch --pinentry-mode loopback --passphrase '' --armor --export-secret-keys "$1" >"$3"
  }
  new_package() { # new_package NAME: an RPM without files, in the components folder
    cat >"$work/$1.spec" <<SPEC
Name: $1
Version: 1.0
Release: 1
Summary: kavo development component ($notice)
License: none
BuildArch: noarch
%description
kavo development component $1 ($notice).
%files
SPEC
    rpmbuild --quiet --define "_topdir $work/rpm" -bb "$work/$1.spec" >/dev/null
    mv "$work/rpm/RPMS/noarch/$1-1.0-1.noarch.rpm" "$components/$1.rpm"
  }
  sign_package() { # sign_package FILE KEY-ID (Debian's rpm looks for gpg2 by default)
    rpmsign --define "__gpg /usr/bin/gpg" --define "_gpg_name $2" --addsign "$1" >/dev/null 2>&1
  }

  local n id short created
  for n in 1 2 3 4; do
    id=$(new_gpg_key "kavo development package-signing key $n ($notice)")
    short=${id: -8}
    export_gpg_key "$id" "$keys/$short.pub" "$private/gpg/$short.sec"
    created=$(gpg --batch --with-colons --list-keys "$id" | awk -F: '/^pub/ { print $6; exit }')
    printf '%s %08x\n' "$short" "$created" >>"$keys/knownkeys"
    new_package "kavo-dev-known$n"
    sign_package "$components/kavo-dev-known$n.rpm" "$id"
  done
  id=$(new_gpg_key "kavo development stranger ($notice, trusted by no build)")
  export_gpg_key "$id" "$private/gpg/STRANGER.pub" "$private/gpg/STRANGER.sec"
  new_package kavo-dev-stranger
  sign_package "$components/kavo-dev-stranger.rpm" "$id"
  new_package kavo-dev-unsigned

  printf 'kavo development self-extracting component a (%s)\n' "$notice" >"$components/a.kzexe"
  printf 'kavo development self-extracting component ba (%s)\n' "$notice" >"$components/ba.kzexe"
  printf 'kavo development zip component (%s)\n' "$notice" >"$work/readme.txt"
  (cd "$work" && zip -q -X kavo-dev.zip readme.txt)
  mv "$work/kavo-dev.zip" "$components/"

  # Trusted by digest: the unsigned package, the stranger's (under its own
  # name only), a.kzexe and the zip; the copies of a.kzexe that the
  # benchmark stages; and names that no fixture carries (as in a maker's
  # list, most names are absent from any one staging directory). ba.kzexe
  # and the packages signed by known keys are not listed.
  local kzexe ext
  kzexe=$(sha512sum <"$components/a.kzexe" | cut -d' ' -f1)
  {
    (cd "$components" && sha512sum kavo-dev-unsigned.rpm kavo-dev-stranger.rpm a.kzexe kavo-dev.zip)
    for n in $(seq -w 1 20); do printf '%s  bench-%s.kzexe\n' "$kzexe" "$n"; done
    for n in $(seq -w 1 40); do
      for ext in rpm zip kzexe; do
        printf '%s  kavo-dev-absent-%s.%s\n' "$(printf 'absent %s %s' "$n" "$ext" | sha512sum | cut -d' ' -f1)" \
          "$n" "$ext"
      done
    done
  } >"$keys/fennicUnsignedComponents.sha512"
}

write_readmes() {
  cat >"$keys/README" <<EOF
kavo development trust material: $notice.

The keys here were made for this project by scripts/make-dev-trust.sh, which
also keeps their private halves in tests/fixtures/keys-dev, where anybody can
read them. A build made from this folder trusts files that anybody can sign.
A production build sets the CMake cache path KAVO_KEYS_DIR to the maker's
folder, which holds the same file names.

NEWVANTOR5.pem   4096-bit RSA public key (SubjectPublicKeyInfo), followed by
                 a certificate request whose subject says "$notice"
VANTOR5.rsa      4096-bit RSA public key (PKCS #1)
mirel7NN.sha512  the engine files of build 7NN and their SHA-512 digests, as
                 "sha512sum -c" reads them; they name the development engine
                 trees in tests/fixtures/engine
<ID>.pub         the four package-signing keys (GPG, rsa3072, user IDs saying
                 "$notice"), each named by the last 8 hex
                 digits of its key ID
knownkeys        one line per package-signing key, in the order of checking:
                 its ID (upper case) and its stamp (the key's creation time,
                 8 lower-case hex digits); RPM names the imported key
                 gpg-pubkey-<ID in lower case>-<stamp>
fennicUnsignedComponents.sha512
                 the components trusted by digest, as "sha512sum -c" reads
                 them: the fixtures in tests/fixtures/components that are
                 trusted unsigned, and names that no fixture carries
EOF

  cat >"$private/README" <<EOF
Private halves of kavo's development keys ($notice), made by
scripts/make-dev-trust.sh. Tests sign digest lists with them. STRANGER.* is a
pair that no build trusts. gpg/ holds the secret halves of the package-signing
keys (<ID>.sec) and a GPG pair of a stranger (STRANGER.sec, STRANGER.pub)
that no build trusts.
EOF
}

case $what in all|engine) make_engine_material ;; esac
case $what in all|packages) make_package_material ;; esac
write_readmes
echo "Development trust material ($what) remade in $keys and tests/fixtures."

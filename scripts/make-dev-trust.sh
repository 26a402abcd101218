#!/usr/bin/env bash
# Remakes kavo's development trust material: development, not for production.
#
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
# A production build points KAVO_KEYS_DIR at the maker's folder, which holds
# the same names. Every run makes new keys: rerun the tests afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

keys=resources/keys-dev
private=tests/fixtures/keys-dev
engines=tests/fixtures/engine
notice="development, not for production"

rm -rf "$keys" "$private" "$engines"
mkdir -p "$keys" "$private" "$engines"

new_key() { # new_key FILE BITS
  openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:$2" -out "$1" 2>/dev/null
}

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
EOF

cat >"$private/README" <<EOF
Private halves of kavo's development keys ($notice), made by
scripts/make-dev-trust.sh. Tests sign digest lists with them. STRANGER.* is a
pair that no build trusts.
EOF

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

for version in 740 741 742 750 751 752 753; do
  case $version in 74?) tree=branded-74x ;; *) tree=branded-75x ;; esac
  # shellcheck disable=SC2086
  (cd "$engines/$tree" && sha512sum $branded) >"$keys/mirel$version.sha512"
done
echo "Development trust material remade in $keys, $private and $engines."

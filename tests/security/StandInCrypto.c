/* A stand-in for the system's cryptographic library: it exports the names
 * the binding looks up and nothing behind them (the binding never calls a
 * function). STANDIN_GEN10 gives the 1.0 names, STANDIN_GEN11 the 1.1 names;
 * NO_<symbol> leaves one symbol out. */
#define SYM(name) void name(void) {}

#ifndef NO_AES_set_decrypt_key
SYM(AES_set_decrypt_key)
#endif
#ifndef NO_AES_set_encrypt_key
SYM(AES_set_encrypt_key)
#endif
#ifndef NO_AES_cbc_encrypt
SYM(AES_cbc_encrypt)
#endif
#ifndef NO_RSA_new
SYM(RSA_new)
#endif
#ifndef NO_PEM_read_RSA_PUBKEY
SYM(PEM_read_RSA_PUBKEY)
#endif
#ifndef NO_PEM_read_RSAPublicKey
SYM(PEM_read_RSAPublicKey)
#endif
#ifndef NO_EVP_PKEY_new
SYM(EVP_PKEY_new)
#endif
#ifndef NO_EVP_PKEY_assign
SYM(EVP_PKEY_assign)
#endif
#ifndef NO_EVP_sha512
SYM(EVP_sha512)
#endif
#ifndef NO_EVP_DigestUpdate
SYM(EVP_DigestUpdate)
#endif
#ifndef NO_EVP_DigestVerifyInit
SYM(EVP_DigestVerifyInit)
#endif
#ifndef NO_EVP_DigestVerifyFinal
SYM(EVP_DigestVerifyFinal)
#endif
#ifndef NO_EVP_DigestInit_ex
SYM(EVP_DigestInit_ex)
#endif
#ifndef NO_EVP_VerifyFinal
SYM(EVP_VerifyFinal)
#endif
#ifndef NO_EVP_CIPHER_CTX_new
SYM(EVP_CIPHER_CTX_new)
#endif
#ifndef NO_EVP_EncryptInit_ex
SYM(EVP_EncryptInit_ex)
#endif
#ifndef NO_EVP_DecryptInit_ex
SYM(EVP_DecryptInit_ex)
#endif
#ifndef NO_EVP_aes_256_cbc
SYM(EVP_aes_256_cbc)
#endif
#ifndef NO_EVP_aes_128_cbc
SYM(EVP_aes_128_cbc)
#endif
#ifndef NO_EVP_EncryptUpdate
SYM(EVP_EncryptUpdate)
#endif
#ifndef NO_EVP_DecryptUpdate
SYM(EVP_DecryptUpdate)
#endif

#ifdef STANDIN_GEN10
#ifndef NO_EVP_MD_CTX_create
SYM(EVP_MD_CTX_create)
#endif
#ifndef NO_EVP_CIPHER_CTX_init
SYM(EVP_CIPHER_CTX_init)
#endif
#endif

#ifdef STANDIN_GEN11
#ifndef NO_EVP_MD_CTX_new
SYM(EVP_MD_CTX_new)
#endif
#ifndef NO_EVP_CIPHER_CTX_reset
SYM(EVP_CIPHER_CTX_reset)
#endif
#endif

/* WITH_RELEASE adds the optional release functions, by the names of the
 * library's generation. */
#ifdef WITH_RELEASE
SYM(RSA_free)
SYM(EVP_PKEY_free)
#ifdef STANDIN_GEN10
SYM(EVP_MD_CTX_destroy)
#else
SYM(EVP_MD_CTX_free)
#endif
#endif

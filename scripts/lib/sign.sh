# Sourced by scripts/package: Authenticode signing of the kit's DLLs and EXEs
# with Debian's osslsigncode.
#   LQ73_SIGN_PKCS12          the code-signing certificate and its key (PKCS#12)
#   LQ73_SIGN_PASSWORD_FILE   a file holding the PKCS#12 file's password, or
#   LQ73_SIGN_PASSWORD        the password itself (handed to osslsigncode
#                             through a pipe, never on a command line)
#   LQ73_SIGN_TIMESTAMP_URL   optional: a time-stamping service
# Without LQ73_SIGN_PKCS12 nothing is signed.

lq73_sign_file() {
  local in=$1 out=$2 ts_args=()
  [ -z "${LQ73_SIGN_TIMESTAMP_URL:-}" ] || ts_args=(-ts "$LQ73_SIGN_TIMESTAMP_URL")
  if [ -n "${LQ73_SIGN_PASSWORD_FILE:-}" ]; then
    osslsigncode sign -pkcs12 "$LQ73_SIGN_PKCS12" -readpass "$LQ73_SIGN_PASSWORD_FILE" \
      "${ts_args[@]}" -h sha256 -n UvcLq73 -in "$in" -out "$out"
  else
    osslsigncode sign -pkcs12 "$LQ73_SIGN_PKCS12" -readpass <(printf '%s' "${LQ73_SIGN_PASSWORD:-}") \
      "${ts_args[@]}" -h sha256 -n UvcLq73 -in "$in" -out "$out"
  fi
}

# lq73_sign_tree <folder>: signs every .dll and .exe below the folder in
# place, a line per file; non-zero when a file could not be signed.
lq73_sign_tree() {
  local dir=$1 file
  while IFS= read -r -d '' file; do
    if ! lq73_sign_file "$file" "$file.signed" >/dev/null; then
      rm -f "$file.signed"
      echo "package: could not sign ${file#"$dir"/}" >&2
      return 1
    fi
    mv "$file.signed" "$file"
    echo "signed: ${file#"$dir"/}"
  done < <(find "$dir" -type f \( -name '*.dll' -o -name '*.exe' \) -print0 | sort -z)
}

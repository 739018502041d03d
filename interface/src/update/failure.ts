import { errorCode, errorDetail, errorText } from '../service/errors';

/** Which step of an update failed: fetching and installing the new version, or restarting into it. */
export type UpdateStep = 'install' | 'restart';

/**
 * The updater's failures by their code: what went wrong and what the user can do, said once in
 * Chinese. The updater's own words for it (often libcurl's or the system's English) follow for
 * support. The codes are the native `update.<name>` ones, listed here by name.
 */
const KINDS: [names: string, say: string][] = [
  ['download_failed download_status download_empty download_unwritable', '下载更新失败，请检查网络后重试'],
  [
    'signature_not_base64 signature_malformed signature_algorithm_unsupported signature_library_failed ' +
      'signature_key_mismatch download_unreadable signature_invalid trusted_comment_invalid ' +
      'signed_version_missing signed_version_mismatch',
    '更新文件校验未通过，请重试以重新下载',
  ],
  [
    'translocated not_in_app_bundle program_not_found install_target_missing install_unwritable ' +
      'install_replace_failed install_restore_failed install_cancelled unpack_failed ' +
      'archive_several_bundles archive_no_bundle bundle_no_info_plist bundle_wrong_identifier ' +
      'bundle_no_identifier bundle_no_executable_name bundle_executable_missing bundle_wrong_arch ' +
      'bundle_signature_unchecked bundle_signature_invalid bundle_signature_unsupported',
    '安装更新失败，请确认 Ostrel 所在的文件夹可写后重试，或手动下载新版本',
  ],
  // Its words name the missing key.
  ['no_public_key', '此版本无法自动更新，请手动下载新版本'],
];

const ADVICE = new Map(KINDS.flatMap(([names, say]) => names.split(' ').map((name) => [`update.${name}`, say])));

/** A failure whose text already says what to do, shown as it is. */
const SELF_EXPLAINED = 'update.installed_by_package';

/** The status-line and dialog text of a failed update. */
export function updateFailureText(error: unknown, step: UpdateStep): string {
  const text = errorText(error, '');
  if (step === 'restart') return withDetail('新版本已安装，但重启失败，请手动重新打开 Ostrel', text);
  const code = errorCode(error);
  if (code === SELF_EXPLAINED) return text;
  const say = ADVICE.get(code);
  return say ? withDetail(say, errorDetail(error)) : withDetail('更新失败，请稍后重试', text);
}

function withDetail(say: string, detail: string): string {
  return detail ? `${say}：${detail}` : say;
}

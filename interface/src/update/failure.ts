import { errorText } from '../service/errors';

/** Which step of an update failed: fetching and installing the new version, or restarting into it. */
export type UpdateStep = 'install' | 'restart';

/**
 * The updater's failures by the lead-in of its text: what went wrong and what the user can do,
 * said once in Chinese. The rest of the updater's text (often libcurl's or the system's English)
 * follows for support.
 */
const KNOWN: [lead: RegExp, say: string][] = [
  [/^下载更新(失败)?[:：]?\s*/, '下载更新失败，请检查网络后重试'],
  [/^更新签名无效[:：]?\s*/, '更新文件校验未通过，请重试以重新下载'],
  [/^安装更新失败[:：]?\s*/, '安装更新失败，请确认 Ostrel 所在的文件夹可写后重试，或手动下载新版本'],
  // The whole text names the missing key.
  [/^(?=未配置更新公钥)/, '此版本无法自动更新，请手动下载新版本'],
];

/** Texts that already say what to do, shown as they are. */
const SELF_EXPLAINED = /^此版本由系统软件包安装/;

/** The status-line and dialog text of a failed update. */
export function updateFailureText(error: unknown, step: UpdateStep): string {
  const text = errorText(error, '');
  if (step === 'restart') return withDetail('新版本已安装，但重启失败，请手动重新打开 Ostrel', text);
  if (SELF_EXPLAINED.test(text)) return text;
  for (const [lead, say] of KNOWN) {
    if (lead.test(text)) return withDetail(say, text.replace(lead, ''));
  }
  return withDetail('更新失败，请稍后重试', text);
}

function withDetail(say: string, detail: string): string {
  return detail ? `${say}：${detail}` : say;
}

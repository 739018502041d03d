// Child processes that tests, benches and `make run` start and must end. Each is ended by
// stopOwned; whatever is still running when this process exits, or dies of a signal that
// nothing else here handles, gets SIGTERM, so no Xvfb, bus or service outlives its caller.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

const running = new Set();
let hooked = false;

function endAll() {
  for (const child of running) child.kill('SIGTERM');
}

function onSignal(signal) {
  // Another listener owns this signal and decides whether the process ends; the exit hook
  // still covers the children if it does.
  if (process.listenerCount(signal) > 1) return;
  endAll();
  process.removeListener(signal, onSignal);
  process.kill(process.pid, signal);
}

function hook() {
  if (hooked) return;
  hooked = true;
  process.on('exit', endAll);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, onSignal);
}

/**
 * Starts a program this process owns; `child.exited` resolves with { code, signal }. It runs in a
 * process group of its own, so a Ctrl-C at the terminal reaches only its owner, which ends its
 * children in order (the app before its display) instead of all at once.
 */
export function spawnOwned(file, args, options) {
  hook();
  const child = spawn(file, args, { ...options, detached: true });
  running.add(child);
  child.exited = new Promise((resolve) => {
    // A program that cannot be started reports 'error' and may never report 'exit'.
    child.once('error', () => {
      running.delete(child);
      resolve({ code: null, signal: null });
    });
    child.once('exit', (code, signal) => {
      running.delete(child);
      resolve({ code, signal });
    });
  });
  return child;
}

/** Ends a child: SIGTERM, then SIGKILL if it is still there after `graceMs`. */
export async function stopOwned(child, graceMs = 3000) {
  if (!running.has(child)) return;
  child.kill('SIGTERM');
  let timer;
  const ended = await Promise.race([
    child.exited,
    new Promise((resolve) => (timer = setTimeout(resolve, graceMs, null))),
  ]);
  clearTimeout(timer);
  if (!ended) {
    child.kill('SIGKILL');
    await child.exited;
  }
}

/**
 * The first line `child` writes on `stream` (its stdout, or a pipe such as Xvfb's display fd).
 * Rejects when the child cannot start, closes the stream first, or says nothing within
 * `timeoutMs`. Whatever follows the line is read and dropped, so the child never blocks on it.
 */
export function firstLine(child, stream, what, timeoutMs = 20000) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: stream });
    let done = false;
    const finish = (error, line) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      child.off('error', failed);
      child.off('exit', ended);
      lines.close();
      stream.resume();
      if (error) reject(error);
      else resolve(line);
    };
    const failed = (error) => finish(new Error(`${what} did not start: ${error.message}`));
    const ended = () =>
      finish(new Error(`${what} ended (${child.signalCode ?? `exit ${child.exitCode}`}) before its first line`));
    const timer = setTimeout(() => finish(new Error(`${what} said nothing within ${timeoutMs} ms`)), timeoutMs);
    child.once('error', failed);
    lines.once('line', (line) => finish(null, line));
    lines.once('close', () => {
      if (done) return;
      // The stream usually closes just before the exit is reported.
      if (child.exitCode !== null || child.signalCode !== null) ended();
      else child.once('exit', ended);
    });
  });
}

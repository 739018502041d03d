function truthy(value: unknown): boolean {
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return value !== 0 && !Number.isNaN(value);
  if (typeof value === 'string') return value !== '';
  return false;
}

/**
 * Whether the feed's manifest marks the update as forced: its `forceUpdate`, or `force_update`
 * when that is absent or null.
 */
export function isForcedUpdate(manifest: unknown): boolean {
  if (typeof manifest !== 'object' || manifest === null) return false;
  const fields = manifest as Record<string, unknown>;
  return truthy(fields.forceUpdate ?? fields.force_update);
}

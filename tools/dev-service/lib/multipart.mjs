// A minimal multipart/form-data reader for the image edit endpoint.

function boundaryOf(contentType) {
  const match = /(?:^|;)\s*boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(contentType || '');
  return match ? match[1] || match[2] : null;
}

function parseDisposition(value) {
  const params = {};
  for (const m of value.matchAll(/;\s*([a-z*]+)=(?:"((?:[^"\\]|\\.)*)"|([^;]*))/gi)) {
    params[m[1].toLowerCase()] = m[2] !== undefined ? m[2].replace(/\\(.)/g, '$1') : m[3].trim();
  }
  return params;
}

// Returns { fields: {name: text}, files: [{field, filename, contentType, data}] }, or throws an
// Error with a readable message when the body is not a well-formed form.
export function parseMultipart(contentType, body) {
  if (!/^multipart\/form-data/i.test(contentType || '')) throw new Error('Content-Type 须为 multipart/form-data');
  const boundary = boundaryOf(contentType);
  if (!boundary) throw new Error('multipart 缺少 boundary');
  const delimiter = Buffer.from(`--${boundary}`);
  const fields = {};
  const files = [];
  let pos = body.indexOf(delimiter);
  if (pos < 0) throw new Error('multipart 正文缺少分隔符');
  for (;;) {
    pos += delimiter.length;
    if (body.subarray(pos, pos + 2).toString() === '--') break;
    if (body.subarray(pos, pos + 2).toString() !== '\r\n') throw new Error('multipart 分隔符格式错误');
    pos += 2;
    const headerEnd = body.indexOf('\r\n\r\n', pos);
    if (headerEnd < 0) throw new Error('multipart 段缺少头部');
    const headers = {};
    for (const line of body.subarray(pos, headerEnd).toString('utf8').split('\r\n')) {
      const colon = line.indexOf(':');
      if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headerEnd + 4);
    if (next < 0) throw new Error('multipart 正文未结束');
    const data = body.subarray(headerEnd + 4, next);
    const disposition = parseDisposition(headers['content-disposition'] || '');
    if (!disposition.name) throw new Error('multipart 段缺少 name');
    if (disposition.filename !== undefined) {
      files.push({
        field: disposition.name,
        filename: disposition.filename,
        contentType: headers['content-type'] || 'application/octet-stream',
        data,
      });
    } else {
      fields[disposition.name] = data.toString('utf8');
    }
    pos = next + 2;
  }
  return { fields, files };
}

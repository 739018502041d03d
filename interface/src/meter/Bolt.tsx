/** The lightning glyph of the meter's decorations, filled with the current text colour. */
export function Bolt({ class: className }: { class: string }) {
  return (
    <svg class={className} viewBox="0 0 16 24" aria-hidden="true" focusable="false">
      <path fill="currentColor" d="M9.2 1.2 2.4 13.1h4.7l-1.1 9.7 7.6-13.2H8.8L9.2 1.2Z" />
    </svg>
  );
}

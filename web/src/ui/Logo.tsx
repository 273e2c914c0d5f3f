/** The logo image, bare or filling 72 % of a white rounded tile. */
export function Logo({ size = 24, tile = false }: { size?: number; tile?: boolean }) {
  const image = (
    <img
      src="/logo.svg"
      alt="Gradewise"
      width={tile ? size * 0.72 : size}
      height={tile ? size * 0.72 : size}
      draggable={false}
    />
  );
  if (!tile) return image;
  return (
    <span
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        width: size,
        height: size,
        borderRadius: size / 4,
        background: '#fff',
        boxShadow: '0 1px 3px rgba(0,0,0,0.15)',
      }}
    >
      {image}
    </span>
  );
}
